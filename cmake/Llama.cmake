# llama.cpp is fetched by scripts/bootstrap.sh into .deps/llama.cpp (pinned, never committed) and
# built here as a static library: CPU only, no network, no tools, tests or examples.
set(QUILLON_LLAMA_SOURCE_DIR "${PROJECT_SOURCE_DIR}/.deps/llama.cpp" CACHE PATH "llama.cpp source tree")
if(NOT EXISTS "${QUILLON_LLAMA_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "llama.cpp source not found in ${QUILLON_LLAMA_SOURCE_DIR}: run scripts/bootstrap.sh first")
endif()

# A build for this machine may use every instruction set it has; a package meant for other
# machines must be configured with -DQUILLON_NATIVE_CPU=OFF or it dies on older processors.
option(QUILLON_NATIVE_CPU "Tune llama.cpp for this machine's CPU" ON)

# llama.cpp's own llama-bench and llama-server, built from this same tree, are the references the
# engine benchmarks compare against. They need llama.cpp's tools and common library, so only the
# bench preset turns them on; the tools stay out of every build unless a benchmark asks for one.
# The server's web page is left out: it would be fetched or built with npm.
option(QUILLON_BUILD_LLAMA_BENCH "Configure llama.cpp's llama-bench and llama-server as references for the engine benchmarks" OFF)

set(BUILD_SHARED_LIBS OFF)
set(GGML_NATIVE ${QUILLON_NATIVE_CPU} CACHE BOOL "" FORCE)
foreach(opt LLAMA_CURL LLAMA_BUILD_TESTS LLAMA_BUILD_EXAMPLES LLAMA_BUILD_UI LLAMA_USE_PREBUILT_UI GGML_BUILD_TESTS
            GGML_BUILD_EXAMPLES GGML_CUDA GGML_VULKAN GGML_METAL GGML_OPENCL GGML_BACKEND_DL)
  set(${opt} OFF CACHE BOOL "" FORCE)
endforeach()
foreach(opt LLAMA_BUILD_TOOLS LLAMA_BUILD_COMMON LLAMA_BUILD_SERVER)
  set(${opt} ${QUILLON_BUILD_LLAMA_BENCH} CACHE BOOL "" FORCE)
endforeach()

# llama.cpp keeps its own warnings; it is compiled once per build folder and ccache keeps the
# objects, so a second build folder does not compile it again.
add_subdirectory("${QUILLON_LLAMA_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/llama.cpp" EXCLUDE_FROM_ALL SYSTEM)

# GCC 12 drops the stores that fill AMX's 64-byte tile configuration: its _tile_loadconfig builtin
# does not count as reading that memory, so dead-store elimination removes them and ldtilecfg
# loads whatever the stack held. The kernels then die on their first tile instruction (SIGSEGV
# from the invalid configuration) on every quantised model, on any processor that runs AMX.
# Keeping every store in the two AMX sources costs nothing measurable and keeps the kernels.
if(TARGET ggml-cpu AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(
    "${QUILLON_LLAMA_SOURCE_DIR}/ggml/src/ggml-cpu/amx/amx.cpp"
    "${QUILLON_LLAMA_SOURCE_DIR}/ggml/src/ggml-cpu/amx/mmq.cpp"
    TARGET_DIRECTORY ggml-cpu
    PROPERTIES COMPILE_OPTIONS "-fno-tree-dse;-fno-dse")
endif()

# Our Debug builds still run llama.cpp optimised: unoptimised, a tiny model's turn takes minutes
# and the engine tests would spend the test run waiting on matrix products we never debug.
foreach(target ggml-base ggml-cpu ggml llama)
  if(TARGET ${target})
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O2>)
  endif()
endforeach()
