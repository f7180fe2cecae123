# Header-only libraries come from the host's /usr/include, also in a cross build. There the
# host's include directory must not come along with them (its system headers would shadow the
# target's), so the build sees each library through a folder that holds nothing else.
#   qx40_host_headers(VAR HEADER ENTRY...): VAR is the directory to add to the include path;
#   HEADER is a file that marks the library, ENTRY the files and folders the library consists of.
function(qx40_host_headers var header)
  if(CMAKE_CROSSCOMPILING)
    find_path(${var}_HOST "${header}" NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(dir "${CMAKE_BINARY_DIR}/host-include/${var}")
    file(MAKE_DIRECTORY "${dir}")
    foreach(entry IN LISTS ARGN)
      file(CREATE_LINK "${${var}_HOST}/${entry}" "${dir}/${entry}" SYMBOLIC)
    endforeach()
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    find_path(${var} "${header}" REQUIRED)
    set(${var} "${${var}}" PARENT_SCOPE)
  endif()
endfunction()
