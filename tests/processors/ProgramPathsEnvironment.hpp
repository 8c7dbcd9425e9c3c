#pragma once

// The paths every test of this binary runs with (the shipped resources as the program folder);
// a test that set paths of its own gives them back with this.
void InitSharedPaths();
