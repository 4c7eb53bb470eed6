# One target carries the warning flags every project target links.
add_library(movaro_warnings INTERFACE)
target_compile_options(movaro_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(MOVARO_WERROR)
    target_compile_options(movaro_warnings INTERFACE -Werror)
endif()

# The window-independent libraries are stricter about implicit text conversions.
add_library(movaro_core_defs INTERFACE)
target_compile_definitions(movaro_core_defs INTERFACE QT_NO_CAST_FROM_ASCII
                                                      QT_NO_CAST_TO_ASCII)

if(MOVARO_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
