#pragma once
// Symbol files ("mod_syms.bin") made up by tests: every table of the format, written in
// file order, with defects on request (another magic or version, a header count or the
// string size replaced, bytes appended).
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

class ModSymsWriter {
public:
    // Offsets of the header's fields, for count_override.
    enum HeaderField : uint32_t {
        NumSections = 12,
        NumDependencies = 16,
        NumImports = 20,
        NumDependencyEvents = 24,
        NumReplacements = 28,
        NumExports = 32,
        NumCallbacks = 36,
        NumEvents = 40,
        NumHooks = 44,
        StringDataSize = 48,
    };
    static constexpr uint32_t kTargetImport = 0xFFFFFFFE;
    static constexpr uint32_t kTargetDependencyEvent = 0xFFFFFFFD;
    static uint32_t local_section(uint32_t index) { return 0x80000000u | index; }

    struct Name {
        uint32_t start = 0;
        uint32_t size = 0;
    };
    struct Reloc {
        uint32_t offset = 0;
        uint32_t type = 0;
        uint32_t value = 0;   // target offset, or import / dependency event index
        uint32_t target = 0;  // see local_section and the two special targets
    };
    struct Section {
        uint32_t flags = 0;
        uint32_t rom = 0;
        uint32_t vram = 0;
        uint32_t size = 0;
        uint32_t bss = 0;
        std::vector<std::pair<uint32_t, uint32_t>> funcs;  // offset, size
        std::vector<Reloc> relocs;
    };

    // The text in the string data (each name is appended; a repeated text is stored again).
    Name name(const std::string& text);

    Section& section(uint32_t rom, uint32_t vram, uint32_t size, uint32_t bss = 0, uint32_t flags = 0);
    ModSymsWriter& dependency(const std::string& mod_id);
    ModSymsWriter& import(const std::string& function, uint32_t dependency);
    ModSymsWriter& dependency_event(const std::string& event, uint32_t dependency);
    ModSymsWriter& replacement(uint32_t func, uint32_t section_vrom, uint32_t vram, uint32_t flags = 0);
    ModSymsWriter& export_func(uint32_t func, const std::string& name);
    ModSymsWriter& callback(uint32_t dependency_event, uint32_t func);
    ModSymsWriter& event(const std::string& name);
    ModSymsWriter& hook(uint32_t func, uint32_t section_vrom, uint32_t vram, uint32_t flags = 0);
    // Raw records with names given as pairs (to point outside the string data).
    ModSymsWriter& raw_dependency(Name name);
    ModSymsWriter& raw_import(Name name, uint32_t dependency);
    ModSymsWriter& raw_export(uint32_t func, Name name);

    // Defects.
    ModSymsWriter& magic(std::string text);
    ModSymsWriter& version(uint32_t value);
    ModSymsWriter& count_override(HeaderField field, uint32_t value);
    ModSymsWriter& append(std::vector<uint8_t> bytes);

    std::vector<uint8_t> bytes() const;

private:
    std::string magic_ = "DEDASYMS";
    uint32_t version_ = 1;
    std::string strings_;
    std::vector<Section> sections_;
    std::vector<Name> dependencies_;
    std::vector<std::pair<Name, uint32_t>> imports_;
    std::vector<std::pair<Name, uint32_t>> dependency_events_;
    std::vector<std::vector<uint32_t>> replacements_;
    std::vector<std::pair<uint32_t, Name>> exports_;
    std::vector<std::pair<uint32_t, uint32_t>> callbacks_;
    std::vector<Name> events_;
    std::vector<std::vector<uint32_t>> hooks_;
    std::map<uint32_t, uint32_t> overrides_;
    std::vector<uint8_t> appended_;
};

}  // namespace testkit
