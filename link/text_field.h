// The one helper that fills a fixed-width text field: cut to width minus one, NUL-terminated, rest zeroed.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

template <std::size_t N>
void FillTextField(char (&field)[N], std::string_view value) {
    static_assert(N > 0);
    const std::size_t n = value.size() < N - 1 ? value.size() : N - 1;
    if (n > 0) std::memcpy(field, value.data(), n);
    std::memset(field + n, 0, N - n);
}

// The text held in a field, never reading past its end even if it lacks a NUL.
template <std::size_t N>
std::string_view TextFieldView(const char (&field)[N]) {
    return std::string_view(field, ::strnlen(field, N));
}
