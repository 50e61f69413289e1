# The installed library: the engine and the taxonomy fact language behind the public face,
# as one library `corrax` (target corrax::corrax), with its headers, a CMake package and a
# pkg-config file. It is compiled on its own, without link-time optimisation, so that a
# program built with any compiler links it quickly; static unless CORRAX_SHARED is on, and
# then only the face's symbols are exported.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(CORRAX_SHARED "install corrax as a shared library" OFF)

file(GLOB corrax_public_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/corrax/src/*.cpp
                                                  ${PROJECT_SOURCE_DIR}/corrax/src/util/*.cpp)
list(APPEND corrax_public_sources
     ${PROJECT_SOURCE_DIR}/taxoprobe/src/kb.cpp ${PROJECT_SOURCE_DIR}/taxoprobe/src/factgrammar.cpp
     ${PROJECT_SOURCE_DIR}/taxoprobe/src/cxparser.cpp
     ${PROJECT_SOURCE_DIR}/taxoprobe/src/stringcache.cpp
     ${PROJECT_SOURCE_DIR}/taxoprobe/src/hints.cpp ${PROJECT_SOURCE_DIR}/taxoprobe/src/checker.cpp ${PROJECT_SOURCE_DIR}/taxoprobe/src/engine.cpp)
if(CORRAX_SHARED)
  add_library(corrax_public SHARED ${corrax_public_sources})
  set_target_properties(corrax_public PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                 VISIBILITY_INLINES_HIDDEN ON
                                                 VERSION ${PROJECT_VERSION}
                                                 SOVERSION ${PROJECT_VERSION_MAJOR})
else()
  add_library(corrax_public STATIC ${corrax_public_sources})
endif()
add_library(corrax::corrax ALIAS corrax_public)
set_target_properties(corrax_public PROPERTIES OUTPUT_NAME corrax EXPORT_NAME corrax
                                               INTERPROCEDURAL_OPTIMIZATION OFF
                                               POSITION_INDEPENDENT_CODE ON)
target_compile_features(corrax_public PUBLIC cxx_std_20)
target_include_directories(corrax_public
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/corrax/include>
         $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(corrax_public PRIVATE CORRAX_VERSION="${PROJECT_VERSION}")
if(CORRAX_PEG_PLAIN)
  target_compile_definitions(corrax_public PRIVATE CORRAX_PEG_PLAIN)
endif()
# the PEG runtime is headers only; the rest a static library's users link too
target_link_libraries(corrax_public PRIVATE $<BUILD_INTERFACE:taocpp::pegtl> ICU::uc fmt::fmt
                                            absl::flat_hash_map absl::node_hash_set
                                            absl::inlined_vector
                                            $<BUILD_INTERFACE:corrax_options>)

install(TARGETS corrax_public EXPORT corraxTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/corrax/include/corrax
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(corrax_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/corrax)
install(EXPORT corraxTargets NAMESPACE corrax:: FILE corraxTargets.cmake
        DESTINATION ${corrax_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/corraxConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/corraxConfig.cmake
                              INSTALL_DESTINATION ${corrax_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/corraxConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/corraxConfig.cmake
              ${PROJECT_BINARY_DIR}/corraxConfigVersion.cmake
        DESTINATION ${corrax_cmake_dir})
# a static library's users link what it is built on: pkg-config --static --libs corrax
set(corrax_pc_requires "Requires.private: icu-uc fmt absl_flat_hash_map absl_node_hash_set absl_inlined_vector")
# placed relative to the file itself, so that the package works wherever it is installed
file(RELATIVE_PATH corrax_pc_to_include /${CMAKE_INSTALL_LIBDIR}/pkgconfig
     /${CMAKE_INSTALL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/corrax.pc.in ${PROJECT_BINARY_DIR}/corrax.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/corrax.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The package as a user gets it: installed into a fresh prefix, found by examples/embed. A
# sanitizer build's library needs the sanitizer's runtime, which a user's program has not.
if(NOT CORRAX_SANITIZE AND NOT CORRAX_TSAN AND NOT CORRAX_FUZZ)
  add_test(NAME install_embed COMMAND ${PROJECT_SOURCE_DIR}/tools/check-install ${PROJECT_BINARY_DIR})
endif()
