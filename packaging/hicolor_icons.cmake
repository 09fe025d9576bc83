# Installs the square PNG images of an icon folder into the hicolor theme as
# <size>x<size>/apps/<name>.png. The size comes from each image's own header,
# so a file's name can never put it into the wrong folder. Images that are not
# square, and sizes already taken, are passed over; a missing folder installs
# nothing.

# Width and height from the PNG header (IHDR follows the 8-byte signature);
# empty when the file is no PNG image.
function(quenby_png_size file width_var height_var)
  set(${width_var} "" PARENT_SCOPE)
  set(${height_var} "" PARENT_SCOPE)
  file(READ ${file} header LIMIT 24 HEX)
  string(SUBSTRING "${header}" 0 32 leading)
  if(NOT leading STREQUAL "89504e470d0a1a0a0000000d49484452")
    return()
  endif()
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  set(${width_var} ${width} PARENT_SCOPE)
  set(${height_var} ${height} PARENT_SCOPE)
endfunction()

function(quenby_install_hicolor_icons folder name)
  # Named sizes first, so that icon.png only adds a size they lack; the tray's
  # own images are not application icons.
  file(GLOB sized CONFIGURE_DEPENDS ${folder}/*x*.png)
  list(FILTER sized EXCLUDE REGEX "/tray[^/]*$")
  set(candidates ${sized})
  if(EXISTS ${folder}/icon.png)
    list(APPEND candidates ${folder}/icon.png)
  endif()
  set(taken)
  foreach(image IN LISTS candidates)
    quenby_png_size(${image} width height)
    if(width STREQUAL "" OR NOT width EQUAL height OR width IN_LIST taken)
      continue()
    endif()
    list(APPEND taken ${width})
    install(FILES ${image} RENAME ${name}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${width}x${width}/apps)
  endforeach()
  if(NOT taken)
    message(STATUS "No application icon in ${folder}: the package carries none")
  endif()
endfunction()
