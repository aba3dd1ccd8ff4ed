// CObject's run-time class record.
#include "platform/mfc/object.h"

const CRuntimeClass CObject::classCObject = {"CObject", nullptr};
