#pragma once

#include "projects/ProjectBalancer.hpp"

// Dynamic factors (influence of a trial weight on a measuring point) between the form the project
// keeps them in (mm/s RMS per kg) and the settings' amplitude unit and value type, which the run
// window shows and takes typed and the report prints. The conversion runs at the speed the
// correction computation uses: the initial run's speed at the first point, else the balancing
// speed.

// The speed in the settings' speed unit; no value when the project has none.
double BalancerInfluenceSpeed(const k6120::ProjectBalancer& project);

// The stored factor of trial `trial` at point `point` in the settings' units; false (both no
// value) when none is stored or it cannot be converted.
bool BalancerInfluenceToUnits(const k6120::ProjectBalancer& project, int trial, int point, double& amplitude,
                              double& phase);

// A factor in the settings' units into the stored form; false (both no value) when a value is
// missing or it cannot be converted.
bool BalancerInfluenceFromUnits(const k6120::ProjectBalancer& project, double amplitude, double phase,
                                double& storedAmplitude, double& storedPhase);
