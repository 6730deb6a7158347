#include <ggml-backend.h>
#include <llama.h>

#include <gtest/gtest.h>

// The pinned llama.cpp links into our build and brings up its CPU backend; nothing is loaded.
TEST(LlamaBuild, InitialisesTheCpuBackend)
{
    llama_backend_init();
    ggml_backend_dev_t cpu = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU);
    ASSERT_NE(cpu, nullptr);
    EXPECT_TRUE(llama_supports_mmap());
    EXPECT_GT(llama_max_devices(), 0u);
    llama_backend_free();
}
