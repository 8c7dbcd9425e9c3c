# One static library per layer, made of every source in the layer's folders.
# New sources are picked up at the next build (CONFIGURE_DEPENDS).
function(km7_layer name)
  set(sources "")
  foreach(folder IN LISTS ARGN)
    file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
      ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
    list(APPEND sources ${folder_sources})
  endforeach()
  if(NOT sources)
    set(stub ${CMAKE_BINARY_DIR}/${name}_empty.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// This layer has no sources yet.\nnamespace { [[maybe_unused]] int km7EmptyLayer = 0; }\n")
    endif()
    set(sources ${stub})
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  km7_unity(${name} ${KM7_UNITY_BATCH_LIB} ${KM7_UNITY_KB_LIB})
endfunction()

# Compiles the target's sources in batches (KM7_UNITY): in their order, a batch takes sources
# until it holds `count` of them or their size would pass `kilobytes`. With the common headers
# precompiled, a source's compile time grows with its size, so batches of about one size take
# about one time, and a large source is compiled alone. A source with compile options of its own
# is compiled alone too (CMake leaves it out of the batches).
function(km7_unity target count kilobytes)
  if(NOT KM7_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(group 0)
  set(files 0)
  set(size 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|c)$")
      continue()
    endif()
    file(SIZE ${source} bytes)
    math(EXPR kb "(${bytes} + 999) / 1000")
    math(EXPR grown "${size} + ${kb}")
    if(files GREATER 0 AND (files EQUAL count OR grown GREATER kilobytes))
      math(EXPR group "${group} + 1")
      set(files 0)
      set(grown ${kb})
    endif()
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY UNITY_GROUP ${group})
    math(EXPR files "${files} + 1")
    set(size ${grown})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# Precompiles cmake/pch/<header>.hpp for the target's sources (KM7_PCH).
function(km7_pch target header)
  if(KM7_PCH)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/pch/${header}.hpp)
    # A precompiled header that cannot be used says so.
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# Single-source executables (programs, benchmarks, fuzz targets) are compiled with the flags of
# the libraries: they reuse the precompiled headers of the layer library they link. Not the
# platform library's, which is compiled with the flags of the device libraries it wraps (-pthread).
function(km7_reuse_pch target layer_lib)
  if(KM7_PCH AND NOT layer_lib STREQUAL "km7_platform")
    target_precompile_headers(${target} REUSE_FROM ${layer_lib})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# Which layer library holds a subsystem folder.
function(km7_layer_of folder out)
  set(platform_folders platform)
  set(core_folders utils text units params settings storage buffers expr instrument)
  set(measure_folders sources analysis processors engine)
  set(gui_folders graphs widgets)
  set(app_folders shell projects apps dialogs online jobs balancing zdm calculators calibration)
  foreach(layer platform core measure gui app)
    if(folder IN_LIST ${layer}_folders)
      set(${out} km7_${layer} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} km7_app PARENT_SCOPE)
endfunction()
