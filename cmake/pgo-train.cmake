# SPDX-License-Identifier: MIT
# The training run for profile feedback: the instrumented utility converts texts of each kind
# that it is used on, in the common directions, so that the profile shows where conversions
# spend their time. Run with cmake -P; every conversion must succeed, or the build stops.
#
#   -DICONV=path of the instrumented utility  -DPROFILE_DIR=where it writes its profile
#   -DTEXTS=folder of the sample texts (UTF-8) -DWORK=scratch folder
#   -DBUILD=the build that uses the profile: each object's profile is copied there
#   -DNORMALISE=cmake/pgo-normalise.cc built, run on the profile before it is copied

foreach(var ICONV PROFILE_DIR TEXTS WORK BUILD NORMALISE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pgo-train.cmake: ${var} is not set")
  endif()
endforeach()

# Counts from an earlier run would be added to this one's.
file(REMOVE_RECURSE "${PROFILE_DIR}" "${WORK}")
file(MAKE_DIRECTORY "${PROFILE_DIR}" "${WORK}")

# Each sample repeated to about 1 MiB: long enough that the per-character paths dominate the
# profile, as they do on real files, short enough for a few seconds of training.
foreach(kind english western japanese chinese mixed switching)
  file(READ "${TEXTS}/${kind}.txt" text)
  string(LENGTH "${text}" len)
  math(EXPR times "1048576 / ${len} + 1")
  string(REPEAT "${text}" ${times} text)
  file(WRITE "${WORK}/${kind}.UTF-8" "${text}")
endforeach()

set(ENV{LC_ALL} C.UTF-8)
# The runs name the utility and the files relative to the scratch folder, so that what the
# profile records of the heap (the alignment of buffers) is the same in every build folder.
file(RELATIVE_PATH iconv "${WORK}" "${ICONV}")
if(NOT iconv MATCHES "/")
  set(iconv "./${iconv}")
endif()

# convert(KIND FROM TO [OPTIONS...]): KIND.FROM is converted to KIND.TO.
function(convert kind from to)
  execute_process(COMMAND "${iconv}" ${ARGN} -f ${from} -t ${to} "${kind}.${from}"
                  WORKING_DIRECTORY "${WORK}" OUTPUT_FILE "${WORK}/${kind}.${to}"
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "training conversion of ${kind} from ${from} to ${to} failed "
                        "(${status}): ${err}")
  endif()
endfunction()

foreach(kind english mixed switching)
  convert(${kind} UTF-8 UTF-16LE)
  convert(${kind} UTF-16LE UTF-8)
  convert(${kind} UTF-8 UTF-8)
  convert(${kind} UTF-8 UTF-32)
  convert(${kind} UTF-8 ASCII "--unicode-subst=<U+%04X>")
endforeach()
convert(english UTF-8 ISO-8859-1)
convert(english UTF-8 ISO-8859-15)
convert(western UTF-8 WINDOWS-1252)
convert(western WINDOWS-1252 UTF-8)
convert(western UTF-8 UTF-16LE)
convert(japanese UTF-8 SHIFT_JIS)
convert(japanese SHIFT_JIS UTF-8)
convert(japanese UTF-8 EUC-JP)
convert(japanese EUC-JP UTF-8)
convert(japanese UTF-8 UTF-16LE)
convert(switching UTF-8 SHIFT_JIS "--unicode-subst=<U+%04X>")
convert(switching SHIFT_JIS UTF-8)
convert(switching UTF-8 EUC-JP "--unicode-subst=<U+%04X>")
convert(chinese UTF-8 GB18030)
convert(chinese GB18030 UTF-8)
convert(chinese UTF-8 GBK)
convert(chinese GBK UTF-8)

# The instrumented build wrote one file per object, named by the object's path relative to its
# build folder with "#" for "/"; the build that uses the profile has its objects at the same
# relative paths, and a bare -fprofile-use reads OBJECT.gcda beside OBJECT.o.
file(GLOB profiles RELATIVE "${PROFILE_DIR}" "${PROFILE_DIR}/*.gcda")
if(NOT profiles)
  message(FATAL_ERROR "the training run wrote no profile into ${PROFILE_DIR}")
endif()
list(TRANSFORM profiles PREPEND "${PROFILE_DIR}/" OUTPUT_VARIABLE paths)
execute_process(COMMAND "${NORMALISE}" ${paths} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the profile could not be normalised (${status})")
endif()
foreach(name IN LISTS profiles)
  string(REPLACE "#" "/" path "${name}")
  cmake_path(GET path PARENT_PATH dir)
  file(MAKE_DIRECTORY "${BUILD}/${dir}")
  file(COPY_FILE "${PROFILE_DIR}/${name}" "${BUILD}/${path}")
endforeach()
