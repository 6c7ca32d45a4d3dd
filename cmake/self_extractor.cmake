# The program at the front of every self-extractor, and the library that carries its file into the module.

set(image_source ${PROJECT_SOURCE_DIR}/src/archive/sfx/runtime/embedded_image.cpp)
list(REMOVE_ITEM runtime_sources ${image_source})

# The linker takes from the library only the members that the program needs.
add_executable(self_extractor ${runtime_sources})
target_link_libraries(self_extractor PRIVATE vantrel)
target_link_options(self_extractor PRIVATE -s LINKER:--gc-sections)

# It is to run on machines that have other libraries. Sanitizers cannot be linked statically.
check_linker_flag(CXX -static CAN_LINK_STATICALLY)
if(NOT CAN_LINK_STATICALLY)
    message(WARNING "No static C library was found: self-extractors will need this system's shared libraries.")
elseif(NOT VANTREL_SANITIZERS)
    target_link_options(self_extractor PRIVATE -static)
endif()

set(runtime_file ${PROJECT_BINARY_DIR}/self_extractor)
add_library(self_extractor_image STATIC ${image_source})
target_include_directories(self_extractor_image PRIVATE src)
target_compile_definitions(self_extractor_image PRIVATE VANTREL_RUNTIME_PATH="${runtime_file}")
set_source_files_properties(${image_source} PROPERTIES OBJECT_DEPENDS ${runtime_file})
# A compiler cache does not see the file that the assembler includes.
set_target_properties(self_extractor_image PROPERTIES CXX_COMPILER_LAUNCHER "")

# Ninja goes by the file, and would hold back the compiling of every dependent target for a rule like this one.
if(NOT CMAKE_GENERATOR MATCHES "Ninja")
    add_dependencies(self_extractor_image self_extractor)
endif()
