# cmake -DSBSIGN=<sbsign> -DSBVERIFY=<sbverify> -DFAKETIME=<faketime, or empty>
#       -DKEY=<PEM key> -DCERT=<PEM certificate> -DTIME=<YYYY-MM-DD HH:MM:SS, UTC, or empty>
#       -DINPUT=<image> -DOUTPUT=<signed image> -P SignImage.cmake
# Signs a firmware image for Secure Boot with sbsign (an Authenticode PKCS#7
# signature over the image's SHA-256 hash, in the certificate table at the end
# of the file) and checks the result with sbverify against the certificate.
#
# The RSA PKCS#1 v1.5 signature is a function of the key and the signed data
# alone, and so is everything else sbsign writes but the signingTime
# attribute, the second at which it ran. With TIME, sbsign runs under faketime
# with its clock held at that second, so the same image and key give the same
# signed bytes on every build. Anything sbsign prints besides its one note
# ("Signing Unsigned original image") is a warning, and fails the step as a
# warning fails the rest of the build.
foreach(name IN ITEMS SBSIGN SBVERIFY KEY CERT INPUT OUTPUT)
  if(NOT ${name})
    message(FATAL_ERROR "SignImage.cmake: -D${name}= is missing")
  endif()
endforeach()
set(clock "")
if(TIME)
  if(NOT FAKETIME)
    message(FATAL_ERROR "SignImage.cmake: a fixed signing time needs -DFAKETIME=")
  endif()
  set(clock ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f "${TIME}")
endif()
get_filename_component(name ${INPUT} NAME)
get_filename_component(directory ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
file(REMOVE ${OUTPUT} ${OUTPUT}.part)
execute_process(COMMAND ${clock} ${SBSIGN} --key ${KEY} --cert ${CERT} --output ${OUTPUT}.part
                        ${INPUT}
                RESULT_VARIABLE status OUTPUT_VARIABLE said ERROR_VARIABLE said)
string(REGEX REPLACE "(^|\n)Signing Unsigned original image(\n|$)" "\\1" said "${said}")
string(STRIP "${said}" said)
if(NOT status EQUAL 0 OR NOT said STREQUAL "")
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "sbsign ${name}: exit status ${status}\n${said}")
endif()
execute_process(COMMAND ${SBVERIFY} --cert ${CERT} ${OUTPUT}.part RESULT_VARIABLE status
                OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "sbverify --cert ${CERT} refuses the signed ${name}:\n${said}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
file(SIZE ${OUTPUT} size)
message(NOTICE "Signed firmware image ${name}: ${size} bytes")
