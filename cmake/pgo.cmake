# SPDX-License-Identifier: MIT
# Profile feedback for Release builds with GCC. With the profile of a training run GCC lays
# out the codec loops by how often each branch is taken, and where a function pointer mostly
# holds one function (a hook) it checks for it and inlines it. Only speed changes: the same
# sources, the same behaviour, and the tests run on the result.
#
# A nested build of this source tree in pgo/build makes an instrumented utility with the same
# object paths, relative to its build folder, as this build's; cmake/pgo-train.cmake runs it
# over sample texts and puts each object's profile beside the object of the same path in this
# build, where a bare -fprofile-use finds it; then the library, the support modules and the
# utility here are compiled with the profile. A folder named in -fprofile-use would be
# recorded in the LTO objects, and two builds of one tree in two folders would differ.

include(ExternalProject)

set(VERSYN_PGO_DIR ${PROJECT_BINARY_DIR}/pgo)
set(VERSYN_PGO_PROFILE ${VERSYN_PGO_DIR}/profile)
set(VERSYN_PGO_STAMP ${VERSYN_PGO_DIR}/profile.stamp)
# Under make the nested build shares the outer one's job slots.
if(CMAKE_GENERATOR MATCHES "Make")
  set(pgo_build_command "$(MAKE)" iconv)
else()
  cmake_host_system_information(RESULT pgo_jobs QUERY NUMBER_OF_LOGICAL_CORES)
  set(pgo_build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --target iconv --parallel ${pgo_jobs})
endif()

ExternalProject_Add(pgo_instrumented
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${VERSYN_PGO_DIR}/build
  CMAKE_ARGS
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DVERSYN_PGO=OFF
    -DVERSYN_PGO_GENERATE=${VERSYN_PGO_PROFILE}
    -DVERSYN_BUILD_TESTS=OFF
    -DVERSYN_STATIC_UTILITY=${VERSYN_STATIC_UTILITY}
    -DVERSYN_SHARED_UTILITY=${VERSYN_SHARED_UTILITY}
    -DLOCALEDIR=${LOCALEDIR}
    -DVERSYN_PROGRAM_NAME=${VERSYN_PROGRAM_NAME}
  BUILD_COMMAND ${pgo_build_command}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VERSYN_PGO_DIR}/build/iconv
  INSTALL_COMMAND ""
  EXCLUDE_FROM_ALL ON)

# Clears from the profile what address-space randomisation put there (cmake/pgo-normalise.cc).
add_executable(pgo_normalise EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/cmake/pgo-normalise.cc)
set_target_properties(pgo_normalise PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VERSYN_PGO_DIR})

file(GLOB pgo_texts ${PROJECT_SOURCE_DIR}/cmake/pgo-training/*.txt)
add_custom_command(OUTPUT ${VERSYN_PGO_STAMP}
  COMMAND ${CMAKE_COMMAND} -DICONV=${VERSYN_PGO_DIR}/build/iconv -DPROFILE_DIR=${VERSYN_PGO_PROFILE}
          -DTEXTS=${PROJECT_SOURCE_DIR}/cmake/pgo-training -DWORK=${VERSYN_PGO_DIR}/work
          -DBUILD=${PROJECT_BINARY_DIR} -DNORMALISE=$<TARGET_FILE:pgo_normalise>
          -P ${PROJECT_SOURCE_DIR}/cmake/pgo-train.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${VERSYN_PGO_STAMP}
  DEPENDS pgo_instrumented ${VERSYN_PGO_DIR}/build/iconv pgo_normalise
          ${PROJECT_SOURCE_DIR}/cmake/pgo-train.cmake ${pgo_texts}
  COMMENT "Training run of the instrumented utility for profile feedback"
  VERBATIM)
add_custom_target(pgo_profile DEPENDS ${VERSYN_PGO_STAMP})

set(VERSYN_PGO_USE_FLAGS
  -fprofile-use
  # Code the training never ran (other encodings, error paths) keeps its normal optimisation
  # instead of being compiled for size.
  -fprofile-partial-training
  # A stale profile is only slower, never wrong.
  -Wno-error=coverage-mismatch)

# Compiles TARGET's sources with the profile, again whenever the training runs again.
function(versyn_use_profile target)
  add_dependencies(${target} pgo_profile)
  target_compile_options(${target} PRIVATE ${VERSYN_PGO_USE_FLAGS})
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(src IN LISTS sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir})
    set_property(SOURCE ${src} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS
                 ${VERSYN_PGO_STAMP})
  endforeach()
endfunction()
