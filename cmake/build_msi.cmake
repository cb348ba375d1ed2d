# cmake -DWIXL=... -DMSIBUILD=... [-DFAKETIME=...] -DTOUCH=... -DFILES=a;b -DDIR=dir
#       -DOUTPUT=x.msi -DNAMESPACE=uuid -DSUBJECT=... -DAUTHOR=... -P build_msi.cmake
# Builds the MSI from DIR/zephalin.wxs so that the same files give the same bytes. wixl draws a
# random package code and stamps the package and its cabinet with the clock and the files'
# dates: the code follows from the contents instead, and when SOURCE_DATE_EPOCH is set the
# files' dates and wixl's clock are that time.
set(copies)
foreach(file IN LISTS FILES)
  file(COPY "${file}" DESTINATION "${DIR}")
  get_filename_component(name "${file}" NAME)
  list(APPEND copies "${DIR}/${name}")
endforeach()

set(clock)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND "${TOUCH}" -d "@$ENV{SOURCE_DATE_EPOCH}" ${copies}
                  COMMAND_ERROR_IS_FATAL ANY)
  if(FAKETIME)
    # A date without "@" stands still under faketime; string(TIMESTAMP) reads SOURCE_DATE_EPOCH.
    string(TIMESTAMP frozen "%Y-%m-%d %H:%M:%S" UTC)
    set(clock "${CMAKE_COMMAND}" -E env TZ=UTC "${FAKETIME}" -f "${frozen}")
  else()
    message(WARNING "Without faketime wixl stamps the MSI with the time of the build, so two "
                    "builds differ (apt-get install faketime)")
  endif()
endif()

set(digests)
foreach(file IN LISTS copies ITEMS "${DIR}/zephalin.wxs")
  file(SHA256 "${file}" digest)
  string(APPEND digests "${digest}")
endforeach()
string(UUID package_code NAMESPACE "${NAMESPACE}" NAME "package ${digests}" TYPE SHA1 UPPER)

execute_process(COMMAND ${clock} "${WIXL}" --arch x64 -o "${OUTPUT}" zephalin.wxs
                WORKING_DIRECTORY "${DIR}" COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${clock} "${MSIBUILD}" "${OUTPUT}" -s "${SUBJECT}" "${AUTHOR}" "x64;1033"
                        "{${package_code}}"
                COMMAND_ERROR_IS_FATAL ANY)
