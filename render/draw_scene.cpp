#include "saver/form1.h"

namespace tovarin {

void Form1::DrawScene() { platform_.SwapBuffers(platform_.GetDC()); }

}  // namespace tovarin
