#include "saver/form1.h"

namespace tovarin {

bool Form1::InitGL() { return true; }

}  // namespace tovarin
