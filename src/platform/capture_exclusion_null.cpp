#include "platform/capture_exclusion.h"

bool exclude_window_from_capture(QWidget *)
{
    return false;
}
