// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every test fixture, the picture tool and the benchmarks begin with:
// the whole program's fresh start (vx::freshstart, every module's state back
// to its start values: settings, capture ring, scope copy, decode table,
// simulated unit, unit backends, clock, console, graphics), then the scripted
// console. A fixture may then configure what its cases need (the simulated
// unit's words, the virtual clock, a fake port).
namespace vxtest {

void fresh();

}  // namespace vxtest
