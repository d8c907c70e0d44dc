# Assembles the playground's folder (run with cmake -P): SITE is the folder,
# INPUTS a CMake file that sets site_files (files for the folder's top),
# site_examples (files for examples/) and site_examples_index (the file that
# becomes examples/index.json). It also writes files.json, the list of the
# page's files for its service worker to keep for offline use.
#
# The folder may be a web root that holds other pages, so the build never
# empties it: it keeps a list of what it put there (.warblet-site), and
# removes only those files before it copies the new ones. A folder that
# holds anything else is refused, and nothing in it is touched: the page's
# names (index.html, style.css...) would overwrite pages of its own. A
# folder without the list is taken as the build's own only when it holds
# the module (warblet-core.wasm) and nothing but the names the build writes
# (a folder assembled before the list was kept).
cmake_minimum_required(VERSION 3.16)
include(${INPUTS})

set(record ${SITE}/.warblet-site)
set(written)
foreach(file IN LISTS site_files)
  get_filename_component(name ${file} NAME)
  list(APPEND written ${name})
endforeach()
list(APPEND written files.json examples examples/index.json)
foreach(file IN LISTS site_examples)
  get_filename_component(name ${file} NAME)
  list(APPEND written examples/${name})
endforeach()

# Everything in the folder now, files and folders, relative to it (symbolic
# links are listed, not followed).
set(present)
if(EXISTS ${SITE})
  if(NOT IS_DIRECTORY ${SITE})
    message(FATAL_ERROR "The playground's folder ${SITE} is a file, not a folder.")
  endif()
  file(GLOB_RECURSE present RELATIVE ${SITE} LIST_DIRECTORIES true ${SITE}/*)
endif()
list(REMOVE_ITEM present .warblet-site)

set(owned)
if(EXISTS ${record})
  file(STRINGS ${record} owned)
elseif("warblet-core.wasm" IN_LIST present)
  set(owned ${written})
endif()

set(foreign)
foreach(entry IN LISTS present)
  if(NOT entry IN_LIST owned)
    list(APPEND foreign ${entry})
  endif()
endforeach()
if(foreign)
  list(LENGTH foreign count)
  list(SUBLIST foreign 0 5 shown)
  list(JOIN shown ", " shown)
  message(FATAL_ERROR
    "The playground's folder ${SITE} holds ${count} entries that this build "
    "did not put there (${shown}); it is left as it is. Choose an empty or "
    "new folder for WARBLET_WEB_SITE.")
endif()

# What the last build put there goes (its files, then its folders), then
# the new files come.
list(REVERSE owned)
foreach(entry IN LISTS owned)
  if(IS_SYMLINK ${SITE}/${entry} OR NOT IS_DIRECTORY ${SITE}/${entry})
    file(REMOVE ${SITE}/${entry})
  endif()
endforeach()
foreach(entry IN LISTS owned)
  if(IS_DIRECTORY ${SITE}/${entry} AND NOT IS_SYMLINK ${SITE}/${entry})
    file(GLOB left ${SITE}/${entry}/*)
    if(NOT left)
      file(REMOVE_RECURSE ${SITE}/${entry})
    endif()
  endif()
endforeach()

file(MAKE_DIRECTORY ${SITE}/examples)
file(COPY ${site_files} DESTINATION ${SITE})
if(site_examples)
  file(COPY ${site_examples} DESTINATION ${SITE}/examples)
endif()
configure_file(${site_examples_index} ${SITE}/examples/index.json COPYONLY)
set(offline)
foreach(entry IN LISTS written)
  if(NOT entry STREQUAL "examples")
    list(APPEND offline "\"${entry}\"")
  endif()
endforeach()
list(JOIN offline ",\n " offline)
file(WRITE ${SITE}/files.json "[${offline}]\n")
list(JOIN written "\n" listed)
file(WRITE ${record} "${listed}\n")
