#include "saver/form1.h"

namespace tovarin {

void Form1::SetupView(const float&, const float&, const float&, const float&) {}
void Form1::SetupLights() {}
void Form1::SetColour4(Colour4& colour, float red, float green, float blue, float alpha) {
  colour[0] = red;
  colour[1] = green;
  colour[2] = blue;
  colour[3] = alpha;
}

}  // namespace tovarin
