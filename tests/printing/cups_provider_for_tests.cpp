// Linked into the test programs that add printers through the spooler's calls (the connect dialog,
// the pages, the spooler itself): the CUPS print provider goes in before any test runs, as the
// wizard's main() installs it at start.
#include "printing/printer_connect.h"

namespace {

const bool g_bProviderInstalled = (lumiro::printing::InstallCupsPrintProvider(), true);

}  // namespace
