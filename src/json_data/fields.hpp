#pragma once
// The document's records as tables: each JSON key beside the member that holds its value and
// the form that value takes. A table's order is the order the writer puts the keys in, the
// order of the record's array form and the order in which a missing key is named, so the
// reader and the writer both walk these tables and every key is spelled here alone.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json_data.hpp"

namespace vorn::json {

// The forms a value takes.
namespace form {
struct Text {};      // a string
struct U64 {};       // an unsigned 64-bit integer, or a size in the document's unit
struct Usize {};     // an unsigned integer of the platform's word
struct Children {};  // a tree node's children: an array of tree nodes
struct Paths {};     // an array of path strings, a set
struct Record {};    // a record of its own table, a list of such records, or either optional
}  // namespace form

template <class Form, class Record, class Value>
struct Field {
  using FormType = Form;
  std::string_view key;
  Value Record::*member;
  bool required;  // a missing key is an error; otherwise the member keeps its default
};

// The form of a field, given the field or a reference to it.
template <class F>
using FormOf = typename std::decay_t<F>::FormType;

// For `required`: the key may be left out.
inline constexpr bool kMayBeMissing = false;

template <class Form, class Record, class Value>
constexpr Field<Form, Record, Value> field(std::string_view key, Value Record::*member,
                                           bool required = true) {
  return {.key = key, .member = member, .required = required};
}

template <class... Fs>
struct Table {
  static constexpr std::size_t size = sizeof...(Fs);
  static_assert(size <= 32, "fields are tracked in one 32-bit mask");
  std::string_view name;  // the record as messages name it: "struct {name}"
  std::tuple<Fs...> fields;
};

template <class... Fs>
constexpr Table<Fs...> table(std::string_view name, Fs... fields) {
  return {.name = name, .fields = {fields...}};
}

// Fields<R>::table is the table of record R.
template <class R>
struct Fields;

template <Size S>
struct Fields<Reflection<std::string, S>> {
  using R = Reflection<std::string, S>;
  static constexpr auto table = json::table("Reflection", field<form::Text>("name", &R::name),
                                            field<form::U64>("size", &R::size),
                                            field<form::Children>("children", &R::children));
};

template <Size S>
struct Fields<ReflectionEntry<S>> {
  using R = ReflectionEntry<S>;
  static constexpr auto table =
      json::table("ReflectionEntry", field<form::U64>("ino", &R::ino),
                  field<form::U64>("dev", &R::dev), field<form::U64>("size", &R::size),
                  field<form::U64>("links", &R::links), field<form::Paths>("paths", &R::paths));
};

template <Size S>
struct Fields<Summary<S>> {
  using R = Summary<S>;
  static constexpr auto table =
      json::table("Summary", field<form::Usize>("inodes", &R::inodes),
                  field<form::Usize>("exclusive_inodes", &R::exclusive_inodes),
                  field<form::U64>("all_links", &R::all_links),
                  field<form::Usize>("detected_links", &R::detected_links),
                  field<form::Usize>("exclusive_links", &R::exclusive_links),
                  field<form::U64>("shared_size", &R::shared_size),
                  field<form::U64>("exclusive_shared_size", &R::exclusive_shared_size));
};

// Null, or no key at all, is an absent member.
template <Size S>
struct Fields<JsonShared<S>> {
  using R = JsonShared<S>;
  static constexpr auto table =
      json::table("JsonShared", field<form::Record>("details", &R::details, kMayBeMissing),
                  field<form::Record>("summary", &R::summary, kMayBeMissing));
};

// The body's keys stand in the top-level object, after the top level's own.
template <Size S>
struct Fields<JsonTree<S>> {
  using R = JsonTree<S>;
  static constexpr auto table =
      json::table("JsonTree", field<form::Record>("tree", &R::tree),
                  field<form::Record>("shared", &R::shared, kMayBeMissing));
};

// A body read to be drawn has the same keys; its tree is rebuilt as it is read.
template <Size S>
struct Fields<JsonChartBody<S>> {
  using R = JsonChartBody<S>;
  static constexpr auto table =
      json::table("JsonTree", field<form::Record>("tree", &R::tree),
                  field<form::Record>("shared", &R::shared, kMayBeMissing));
};

// The top level's own keys, in the order written, and the values "unit" takes.
inline constexpr std::string_view kSchemaKey = "schema-version";
inline constexpr std::string_view kVersionKey = "vorn";
inline constexpr std::string_view kUnitKey = "unit";
template <Size S>
inline constexpr std::string_view kUnitName = std::is_same_v<S, Bytes>    ? "bytes"
                                              : std::is_same_v<S, Blocks> ? "blocks"
                                                                          : "items";

// Calls f(field) for the field at `index`, returning what it returns (false past the end).
template <class T, class F>
bool with_field(const T& table, std::size_t index, F&& f) {
  return std::apply(
      [&](const auto&... fields) {
        std::size_t i = 0;
        bool result = false;
        (void)((i++ == index ? (result = f(fields), true) : false) || ...);
        return result;
      },
      table.fields);
}

// Calls f(field) for every field in order while it returns true; whether all did.
template <class T, class F>
bool each_field(const T& table, F&& f) {
  return std::apply([&](const auto&... fields) { return (f(fields) && ...); }, table.fields);
}

// The position of `key` in the table, or the table's size.
template <class T>
std::size_t find_key(const T& table, std::string_view key) {
  std::size_t index = 0;
  each_field(table, [&](const auto& f) {
    if (f.key == key) return false;
    ++index;
    return true;
  });
  return index;
}

}  // namespace vorn::json
