// Compiles the precompiled header of one layer's tests (tests/CMakeLists.txt); holds no code.
