# Run by the LlamaModels.Generate test: TOOL, VOCABS and OUT come in as -D definitions.
foreach(var TOOL VOCABS OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

execute_process(
  COMMAND ${TOOL} --vocab ${VOCABS}/ggml-vocab-qwen2.gguf --arch qwen2 --seed 1 --favor-close
    --out ${OUT}/tiny-qwen2.gguf
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${TOOL} --vocab ${VOCABS}/ggml-vocab-qwen2.gguf --arch qwen2 --seed 1 --favor-close --shape tiny-q8_0
    --out ${OUT}/tiny-qwen2-q8_0.gguf
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${TOOL} --vocab ${VOCABS}/ggml-vocab-phi-3.gguf --arch llama --seed 1
    --out ${OUT}/tiny-phi3.gguf
  COMMAND_ERROR_IS_FATAL ANY)
