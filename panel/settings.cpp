// The settings record with its built-in defaults.
#include "panel/settings.h"

namespace vx {

int16_t dataport = 0x278;
int16_t statusport = 0x279;
int16_t ch1color = 14;
int16_t ch2color = 13;
int16_t gridcolor = 7;
int16_t smode = 0;
int16_t channels = 0;
int16_t trigslope = 1;
int16_t trigpos = 4;
int16_t period = 100;
float voltrange = 2.4f;
float triglevel = 0.0f;
float acqrate = 10000.0f;

void resetsettings() {
    dataport = 0x278;
    statusport = 0x279;
    ch1color = 14;
    ch2color = 13;
    gridcolor = 7;
    smode = 0;
    channels = 0;
    trigslope = 1;
    trigpos = 4;
    period = 100;
    voltrange = 2.4f;
    triglevel = 0.0f;
    acqrate = 10000.0f;
}

}  // namespace vx
