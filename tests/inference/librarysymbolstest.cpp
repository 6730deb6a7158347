#include "core/enhancement/enhancementtexts.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace quillon {
namespace {

// A program that links llama.cpp itself and also loads the library must not see the library's
// copy: the library exports its own API and keeps llama.cpp's symbols private.
TEST(ApplicationLibrary, ExportsItsOwnApiButNotLlamaCpp)
{
    Dl_info library{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&buildTitleUserPrompt), &library), 0);
    ASSERT_NE(library.dli_sname, nullptr);
    void *handle = dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr) << library.dli_fname;

    EXPECT_NE(dlsym(handle, library.dli_sname), nullptr) << library.dli_sname;
    for (const char *llamaSymbol : {"llama_backend_init", "llama_model_load_from_file", "llama_vocab_n_tokens",
                                    "ggml_init", "ggml_backend_dev_by_type", "gguf_init_from_file"})
        EXPECT_EQ(dlsym(handle, llamaSymbol), nullptr) << llamaSymbol << " is exported by " << library.dli_fname;
    dlclose(handle);
}

} // namespace
} // namespace quillon
