"""Fetches a Llama-architecture chat model's safetensors from Hugging Face and writes it as a
Q8_0 GGUF, once: the output is named after the weights' SHA-256, so a cached file is reused as
long as the published weights are the same.

llama.cpp's own converter needs PyTorch, which PyPI only ships together with several gigabytes
of CUDA libraries; this one needs numpy and llama.cpp's gguf-py, and covers what SmolLM2-style
models use: tied embeddings, grouped-query attention, a byte-level BPE tokenizer.

Usage: preparemodel.py <repo id> <output folder>  (prints the GGUF's path)
Exits 3 with one line on stderr when Hugging Face does not serve the model.
"""

import json
import os
import sys
from pathlib import Path

import numpy as np
import gguf
import requests
from huggingface_hub import hf_hub_download, hf_hub_url

FILES = ["config.json", "tokenizer.json", "tokenizer_config.json", "model.safetensors"]
CONVERTER_VERSION = 1


def fetch(repo):
    paths = {}
    for name in FILES:
        try:
            paths[name] = Path(hf_hub_download(repo, name))
        except Exception as e:  # the client words a refusal as anything from a 403 to "offline"
            url = hf_hub_url(repo, name)
            try:
                answer = f"HTTP {requests.head(url, allow_redirects=True, timeout=60).status_code}"
            except requests.RequestException:
                answer = type(e).__name__
            print(f"huggingface.co did not serve {url}: {answer}", file=sys.stderr)
            sys.exit(3)
    return paths


def safetensors(path):
    """Yields (name, float32 array) without PyTorch; the header is JSON, the data raw."""
    with open(path, "rb") as f:
        header_size = int.from_bytes(f.read(8), "little")
        header = json.loads(f.read(header_size))
    data = np.memmap(path, dtype=np.uint8, mode="r", offset=8 + header_size)
    for name, info in header.items():
        if name == "__metadata__":
            continue
        begin, end = info["data_offsets"]
        raw = data[begin:end]
        if info["dtype"] == "BF16":
            array = (raw.view(np.uint16).astype(np.uint32) << 16).view(np.float32)
        elif info["dtype"] == "F16":
            array = raw.view(np.float16).astype(np.float32)
        elif info["dtype"] == "F32":
            array = raw.view(np.float32)
        else:
            raise SystemExit(f"unsupported tensor type {info['dtype']} in {name}")
        yield name, array.reshape(info["shape"])


def undo_rope_permute(weights, n_head):
    """Hugging Face stores Q and K rows for rotate-half RoPE; GGUF's llama keeps Meta's order."""
    return (weights.reshape(n_head, 2, weights.shape[0] // n_head // 2, *weights.shape[1:])
            .swapaxes(1, 2).reshape(weights.shape))


def write_vocab(writer, tokenizer, folder):
    model = tokenizer["model"]
    if model["type"] != "BPE":
        raise SystemExit(f"unsupported tokenizer {model['type']}")
    added = {t["id"]: t for t in tokenizer.get("added_tokens", [])}
    by_id = {i: token for token, i in model["vocab"].items()}
    by_id.update({i: t["content"] for i, t in added.items()})
    tokens, types = [], []
    for i in range(max(by_id) + 1):
        tokens.append(by_id.get(i, f"[PAD{i}]"))
        if i not in by_id:
            types.append(gguf.TokenType.UNUSED)
        elif i in added:
            types.append(gguf.TokenType.CONTROL if added[i].get("special") else gguf.TokenType.USER_DEFINED)
        else:
            types.append(gguf.TokenType.NORMAL)
    writer.add_tokenizer_model("gpt2")
    writer.add_tokenizer_pre("smollm")
    writer.add_token_list(tokens)
    writer.add_token_types(types)
    # Merges, special token ids and the chat template, read the way llama.cpp's converter does.
    gguf.SpecialVocab(folder, load_merges=True, n_vocab=len(tokens)).add_to_gguf(writer)
    return len(tokens)


def convert(paths, out):
    config = json.loads(paths["config.json"].read_text())
    if config.get("architectures") != ["LlamaForCausalLM"]:
        raise SystemExit(f"unsupported architecture {config.get('architectures')}")
    tokenizer = json.loads(paths["tokenizer.json"].read_text())

    arch = gguf.MODEL_ARCH.LLAMA
    n_layer = config["num_hidden_layers"]
    n_head = config["num_attention_heads"]
    n_head_kv = config.get("num_key_value_heads", n_head)
    partial = out.with_suffix(".partial")
    writer = gguf.GGUFWriter(str(partial), gguf.MODEL_ARCH_NAMES[arch])
    writer.add_name(out.stem)
    writer.add_file_type(gguf.LlamaFileType.MOSTLY_Q8_0)
    writer.add_context_length(config["max_position_embeddings"])
    writer.add_embedding_length(config["hidden_size"])
    writer.add_block_count(n_layer)
    writer.add_feed_forward_length(config["intermediate_size"])
    writer.add_head_count(n_head)
    writer.add_head_count_kv(n_head_kv)
    writer.add_layer_norm_rms_eps(config["rms_norm_eps"])
    writer.add_rope_freq_base(config.get("rope_theta", 10000.0))
    writer.add_rope_dimension_count(config["hidden_size"] // n_head)
    writer.add_vocab_size(config["vocab_size"])
    write_vocab(writer, tokenizer, paths["tokenizer.json"].parent)

    names = gguf.get_tensor_name_map(arch, n_layer)
    for name, data in safetensors(paths["model.safetensors"]):
        if name.endswith("q_proj.weight"):
            data = undo_rope_permute(data, n_head)
        elif name.endswith("k_proj.weight"):
            data = undo_rope_permute(data, n_head_kv)
        new_name = names.get_name(name, try_suffixes=(".weight", ".bias"))
        if new_name is None:
            raise SystemExit(f"cannot map tensor {name}")
        if data.ndim == 2 and data.shape[-1] % 32 == 0:
            kind = gguf.GGMLQuantizationType.Q8_0
            data = gguf.quants.quantize(np.ascontiguousarray(data), kind)
            writer.add_tensor(new_name, data, raw_dtype=kind)
        else:
            writer.add_tensor(new_name, np.ascontiguousarray(data, dtype=np.float32))

    writer.write_header_to_file()
    writer.write_kv_data_to_file()
    writer.write_tensors_to_file()
    writer.close()
    partial.rename(out)


def main():
    repo, folder = sys.argv[1], Path(sys.argv[2])
    paths = fetch(repo)
    digest = paths["model.safetensors"].resolve().name  # the hub cache names blobs by SHA-256
    out = folder / f"{digest[:16]}-v{CONVERTER_VERSION}-q8_0.gguf"
    if not out.exists():
        convert(paths, out)
    print(out)


if __name__ == "__main__":
    main()
