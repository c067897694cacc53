# The layers hold because the build holds them: there is no include path for the whole tree.
# Each library gets a folder of its own in the build tree holding links to the source folders it
# may include from (its own and the layers below it), and that folder is its include path. Includes
# are written from the top of the tree ("station/station.h"); one that points up names a folder the
# library's include path does not have, and does not compile.

set(TARVEK_LAYER_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/layer_include")

# The source folders each layer may include from, lowest first.
set(TARVEK_LAYER_core core)
set(TARVEK_LAYER_files ${TARVEK_LAYER_core} files)
set(TARVEK_LAYER_link ${TARVEK_LAYER_files} link)
set(TARVEK_LAYER_serial ${TARVEK_LAYER_link} serial)
set(TARVEK_LAYER_station ${TARVEK_LAYER_serial} station)
set(TARVEK_LAYER_cli ${TARVEK_LAYER_station} cli)
# The simulator plays a unit: framing and codes of the link and the chip catalogue, nothing of
# the host's ports or station. The link's own headers carry the flash driver's type, so the files
# layer comes with them.
set(TARVEK_LAYER_sim ${TARVEK_LAYER_link} sim)
# The window's parts: widgets and views draw the lower layers' values, dialogs edit them through
# the station, the form lays the widgets out, the window puts it all together.
set(TARVEK_LAYER_app_widgets core app/widgets)
set(TARVEK_LAYER_app_views core app/views)
set(TARVEK_LAYER_app_dialogs ${TARVEK_LAYER_station} app/widgets app/dialogs)
set(TARVEK_LAYER_app_form core app/widgets app/form)
set(TARVEK_LAYER_app_window ${TARVEK_LAYER_station} app/widgets app/views app/dialogs app/form
                            app/window)

# tarvek_layer_includes(<target> <layer>): <target> sees the folders of <layer> and nothing else
# of the tree; so does whatever links it, besides its own.
function(tarvek_layer_includes target layer)
  if(NOT DEFINED TARVEK_LAYER_${layer})
    message(FATAL_ERROR "tarvek_layer_includes: no layer '${layer}'")
  endif()
  set(root "${TARVEK_LAYER_INCLUDE_ROOT}/${target}")
  file(REMOVE_RECURSE "${root}")
  foreach(folder ${TARVEK_LAYER_${layer}})
    get_filename_component(parent "${root}/${folder}" DIRECTORY)
    file(MAKE_DIRECTORY "${parent}")
    file(CREATE_LINK "${CMAKE_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC "$<BUILD_INTERFACE:${root}>")
endfunction()
