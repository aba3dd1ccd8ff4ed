// The toolkit half of ATK that the bridge calls: the root object and the global event listeners
// (emission hooks on ATK's signals), installed before the bridge starts. On the UI thread.
#pragma once

namespace lumiro::a11y::detail {

void InstallAtkUtil();

}  // namespace lumiro::a11y::detail
