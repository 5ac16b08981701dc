#include "saver/form1.h"

namespace tovarin {

void Form1::RunAnimation() {
  for (;;) {
    DoEvents();
    DrawScene();
    platform_.Sleep(50);
  }
}

}  // namespace tovarin
