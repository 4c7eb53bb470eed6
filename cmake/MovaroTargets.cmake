# movaro_core_library(<name> SOURCES ... [LIBS ...])
# A subsystem's window-independent logic: a static library against Qt Core only.
function(movaro_core_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_LIBS} PRIVATE movaro_warnings
                                                                         movaro_core_defs)
endfunction()

# movaro_gui_library(<name> SOURCES ... [LIBS ...])
# A subsystem's windows and dialogs, on top of its core library.
function(movaro_gui_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC Qt6::Widgets ${ARG_LIBS} PRIVATE movaro_warnings)
endfunction()

# movaro_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [ENVIRONMENT ...] [GUI] [DISPLAY]
#             [APP_MAIN])
# One GoogleTest executable, one CTest entry. GUI tests run on Qt's offscreen platform;
# DISPLAY tests need the X server that the test command provides and carry the label
# "display" so they can be run or skipped as a group. APP_MAIN gives the tests a main that
# creates the Qt application object first (QApplication with GUI or DISPLAY, else
# QCoreApplication); without it GoogleTest's own main runs.
function(movaro_test name)
    cmake_parse_arguments(ARG "GUI;DISPLAY;APP_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT"
                          ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    target_link_libraries(${name} PRIVATE Qt6::Core)
    if(ARG_APP_MAIN AND (ARG_GUI OR ARG_DISPLAY))
        set(test_main test_main_gui)
    elseif(ARG_APP_MAIN)
        set(test_main test_main_core)
    else()
        set(test_main GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest ${test_main} movaro_warnings)
    add_test(NAME ${name} COMMAND ${name})
    set(env "MOVARO_EXE_DIR=${MOVARO_EXE_DIR}" ${ARG_ENVIRONMENT})
    set(labels ${ARG_LABELS})
    if(ARG_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
        list(APPEND labels gui)
    endif()
    if(ARG_DISPLAY)
        list(APPEND env "QT_QPA_PLATFORM=xcb")
        list(APPEND labels display)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${labels}"
                                            TIMEOUT ${ARG_TIMEOUT})
endfunction()
