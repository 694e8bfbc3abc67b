// SPDX-License-Identifier: GPL-3.0-or-later
// The settings record with its built-in defaults.
#include "settings/settings.h"

#include "platform/process/fresh.h"

namespace vx {

namespace {

// The built-in defaults, written once: the settings start from them and
// resetsettings puts them back.
struct settingvalues {
    int16_t dataport, statusport, ch1color, ch2color, gridcolor, smode, channels, trigslope,
        trigpos, period;
    float voltrange, triglevel, acqrate;
};
constexpr settingvalues defaults = {
    .dataport = 0x278,
    .statusport = 0x279,
    .ch1color = 14,
    .ch2color = 13,
    .gridcolor = 7,
    .smode = 0,
    .channels = 0,
    .trigslope = 1,
    .trigpos = 4,
    .period = 100,
    .voltrange = 2.4f,
    .triglevel = 0.0f,
    .acqrate = 10000.0f,
};

}  // namespace

int16_t dataport = defaults.dataport;
int16_t statusport = defaults.statusport;
int16_t ch1color = defaults.ch1color;
int16_t ch2color = defaults.ch2color;
int16_t gridcolor = defaults.gridcolor;
int16_t smode = defaults.smode;
int16_t channels = defaults.channels;
int16_t trigslope = defaults.trigslope;
int16_t trigpos = defaults.trigpos;
int16_t period = defaults.period;
float voltrange = defaults.voltrange;
float triglevel = defaults.triglevel;
float acqrate = defaults.acqrate;

void resetsettings() {
    dataport = defaults.dataport;
    statusport = defaults.statusport;
    ch1color = defaults.ch1color;
    ch2color = defaults.ch2color;
    gridcolor = defaults.gridcolor;
    smode = defaults.smode;
    channels = defaults.channels;
    trigslope = defaults.trigslope;
    trigpos = defaults.trigpos;
    period = defaults.period;
    voltrange = defaults.voltrange;
    triglevel = defaults.triglevel;
    acqrate = defaults.acqrate;
}

namespace {
[[maybe_unused]] const bool fresh = onfresh(freshstage::settings, "settings", resetsettings);
}  // namespace

}  // namespace vx
