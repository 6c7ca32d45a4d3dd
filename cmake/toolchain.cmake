# Compiler and linker settings. Beside CMake's own build types there is "Quick", for daily work, and "Fuzz".

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG -fstack-protector-strong -fno-plt -ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_QUICK "-O0 -g1")
set(CMAKE_CXX_FLAGS_FUZZ "-O1 -g1 -fsanitize=fuzzer-no-link")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE "-Wl,--gc-sections")

add_compile_options(-Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 raises these inside the standard containers once it optimises (GCC bugs 105329, 107852 and 80635).
    add_compile_options(-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds
                        -Wno-maybe-uninitialized)
endif()
if(VANTREL_WERROR)
    add_compile_options(-Werror)
endif()
if(VANTREL_SANITIZERS)
    add_compile_options(-fsanitize=${VANTREL_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer
                        -D_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${VANTREL_SANITIZERS})
endif()

# With paths made relative, checkouts in different folders share one cache.
find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()

# The static library is never installed, so it need only name its objects instead of copying them.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

find_program(MOLD mold)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold COMPILER_KNOWS_MOLD)
if(MOLD AND COMPILER_KNOWS_MOLD)
    add_link_options(-fuse-ld=mold)
endif()

# Unoptimised key generation and compression would make the tests crawl, so even the quick build optimises those.
function(optimise_number_crunching)
    set(sources ${ARGN})
    list(FILTER sources INCLUDE REGEX "/src/(crypto/(hash|cipher|pubkey)/|compress/|core/checksum)")
    if(CMAKE_BUILD_TYPE STREQUAL "Quick")
        set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS -O1)
    elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
        set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS -O3)
    elseif(CMAKE_BUILD_TYPE STREQUAL "Fuzz")
        # Tracing arithmetic costs much and guides the fuzzer nowhere. Only the branches of the codecs are of use to it.
        set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
        list(FILTER sources EXCLUDE REGEX "/src/compress/")
        set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()
