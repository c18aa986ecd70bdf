# Checks the demo's data as the build left it beside kelvarn:
#   cmake -DBIN=<dir with the data> -DBSP=<TEST2.BSP> -DSCENE_TOOL=<kelvarn-scene>
#         -DPACK_TOOL=<kelvarn-pack> -DENGINE_HEADER=<GFX/Engine.h> -P CheckData.cmake
# Every picture a material names is in Textures.dat, the archives use the methods they should,
# the scene has what the demo shows, and the scroller text carries the address the engine
# colours red and runs to the end of the demo.

cmake_minimum_required(VERSION 3.25)

function(fail message)
    message(FATAL_ERROR "demo data: ${message}")
endfunction()

function(archive_entries archive out_names out_methods)
    execute_process(COMMAND ${PACK_TOOL} list ${archive} OUTPUT_VARIABLE listing
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        fail("kelvarn-pack cannot list ${archive}")
    endif()
    string(REPLACE "\n" ";" lines "${listing}")
    set(names)
    set(methods)
    foreach(line ${lines})
        string(REPLACE "\t" ";" fields "${line}")
        list(GET fields 0 name)
        list(GET fields 1 method)
        string(TOLOWER "${name}" name)
        list(APPEND names "${name}")
        list(APPEND methods "${method}")
    endforeach()
    set(${out_names} "${names}" PARENT_SCOPE)
    set(${out_methods} "${methods}" PARENT_SCOPE)
endfunction()

# Scene.dat: one entry, TEST2.BSP, packed with method 2.
archive_entries(${BIN}/Scene.dat scene_names scene_methods)
if(NOT scene_names STREQUAL "test2.bsp" OR NOT scene_methods STREQUAL "2")
    fail("Scene.dat should hold TEST2.BSP alone, with method 2 (holds ${scene_names}: ${scene_methods})")
endif()

# Textures.dat: every method in use, and the three pictures the engine loads by name.
archive_entries(${BIN}/Textures.dat picture_names picture_methods)
foreach(method 0 1 2)
    if(NOT method IN_LIST picture_methods)
        fail("Textures.dat stores no picture with method ${method}")
    endif()
endforeach()
foreach(name light.bmp particle.bmp eiche.bmp)
    if(NOT name IN_LIST picture_names)
        fail("Textures.dat lacks ${name}")
    endif()
endforeach()

# The scene as the engine's own loader reads it.
execute_process(COMMAND ${SCENE_TOOL} info ${BSP} OUTPUT_VARIABLE info RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    fail("kelvarn-scene info rejects ${BSP}")
endif()
string(JSON material_count LENGTH "${info}" materials)
math(EXPR last "${material_count} - 1")
set(mirrors 0)
set(clouds 0)
foreach(i RANGE ${last})
    foreach(slot texture0 texture1 texture2)
        string(JSON name ERROR_VARIABLE missing GET "${info}" materials ${i} ${slot})
        if(missing)
            continue()
        endif()
        if(slot STREQUAL "texture0" AND name STREQUAL "CloudGen.bmp")
            math(EXPR clouds "${clouds} + 1")
            continue()
        endif()
        string(TOLOWER "${name}" lower)
        if(NOT lower IN_LIST picture_names)
            fail("material ${i} names ${name}, which Textures.dat does not hold")
        endif()
    endforeach()
    string(JSON mirror GET "${info}" materials ${i} mirror)
    if(mirror)
        math(EXPR mirrors "${mirrors} + 1")
    endif()
endforeach()
string(JSON emitters GET "${info}" emitters)
string(JSON lights GET "${info}" lights)
string(JSON eye_keys GET "${info}" camera eyeKeys)
string(JSON target_keys GET "${info}" camera targetKeys)
if(mirrors LESS 1 OR clouds LESS 1 OR NOT emitters EQUAL 1 OR lights LESS 2 OR eye_keys LESS 2
   OR target_keys LESS 2)
    fail("the scene lacks a part the demo shows: ${mirrors} mirrors, ${clouds} cloud materials, "
         "${emitters} emitters, ${lights} lights, ${eye_keys} eye and ${target_keys} target keys")
endif()

# The scroller: the address the engine colours red stands on a line without a colon, and the
# text is long enough to scroll until the end (line i shows from tick 225 + 23 i; the demo
# ends at tick 4500, so lines up to about 170 are on screen at the end).
file(READ ${ENGINE_HEADER} engine)
string(REGEX MATCH "kScrollerWebAddress\\[\\] = \"([^\"]+)\"" found "${engine}")
if(NOT found)
    fail("the scroller's web address is not found in ${ENGINE_HEADER}")
endif()
set(address "${CMAKE_MATCH_1}")
file(STRINGS ${BIN}/Text1.txt text_lines)
file(READ ${BIN}/Text1.txt text)
string(REGEX MATCHALL "\n" breaks "${text}")
list(LENGTH breaks line_count)
set(red 0)
foreach(line IN LISTS text_lines)
    string(FIND "${line}" "${address}" at)
    string(FIND "${line}" ":" colon)
    if(at GREATER_EQUAL 0 AND colon EQUAL -1)
        set(red 1)
    endif()
endforeach()
if(NOT red)
    fail("no line of Text1.txt shows ${address} in red (a line with it and no colon)")
endif()
if(line_count LESS 172)
    fail("Text1.txt has ${line_count} lines; it needs about 172 to scroll to the end")
endif()

# The music: about two minutes at 192 kbit/s.
file(SIZE ${BIN}/track1.mp3 mp3_bytes)
if(mp3_bytes LESS 2600000 OR mp3_bytes GREATER 3000000)
    fail("track1.mp3 is ${mp3_bytes} bytes, not about 115 s at 192 kbit/s")
endif()
message(STATUS "demo data: ${material_count} materials, ${lights} lights, ${line_count} lines of text, "
               "${mp3_bytes} bytes of music")
