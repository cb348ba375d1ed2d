# cmake -DFILES=a;b -DPROGRAM=a -DDESTINATION=dir -P copy_as_shipped.cmake
# Copies what a package ships with the same modes whatever the umask of the build: the program
# executable, the rest readable by all.
foreach(file IN LISTS FILES)
  set(modes OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(file STREQUAL PROGRAM)
    list(APPEND modes OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  file(COPY "${file}" DESTINATION "${DESTINATION}" FILE_PERMISSIONS ${modes})
endforeach()
