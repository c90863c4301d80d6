#pragma once

// Inside the receipt module: the children of one element found in one pass, so that a reader asking
// for forty fields walks the element once instead of once a field.

#include "uTkReceipt.h"

#include <array>
#include <cstdint>
#include <vector>

// A child's name with its hash worked out when the program is compiled.
class tkChildName
{
public:
    consteval tkChildName(const char* aName) : fName(aName), fHash(HashOf(aName)) {}
    const char* Name() const { return fName; }
    uint32_t Hash() const { return fHash; }

    // FNV-1a of the name's bytes.
    static constexpr uint32_t HashOf(const char* aText)
    {
        uint32_t hash = 2166136261u;
        for (; *aText; ++aText)
            hash = (hash ^ uint8_t(*aText)) * 16777619u;
        return hash;
    }

private:
    const char* fName;
    uint32_t fHash;
};

// Every named child of an element, the first of each name kept, as a search by name finds it. The
// readers convert with the rules, defaults and messages of krptUtil's GetNodeValueAs... functions.
class tkReceiptChildren
{
public:
    explicit tkReceiptChildren(pugi::xml_node aParent);
    tkReceiptChildren(const tkReceiptChildren&) = delete;
    tkReceiptChildren& operator=(const tkReceiptChildren&) = delete;

    pugi::xml_node Node(tkChildName aName) const;
    bool Has(tkChildName aName) const { return bool(Node(aName)); }

    QString AsString(tkChildName aName) const;
    bool AsBoolean(tkChildName aName, bool aDefaultValue) const;
    Currency AsCurrency(tkChildName aName) const;
    TDateTime AsDateTime(tkChildName aName) const;
    int32_t AsInteger(tkChildName aName) const;

private:
    // Trivial, so that the inline slots are not constructed before the ones in use are cleared.
    struct tSlot
    {
        uint32_t Hash;
        pugi::xml_node_struct* Node;
    };
    static constexpr size_t kInlineSlots = 64;

    std::array<tSlot, kInlineSlots> fInline;   // enough for 32 children; more go to fHeap
    std::vector<tSlot> fHeap;
    tSlot* fSlots;
    size_t fMask;
};
