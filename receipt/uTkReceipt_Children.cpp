// The children of an element indexed by name.
#include "uTkReceipt_Children.h"

#include <algorithm>
#include <cstring>

tkReceiptChildren::tkReceiptChildren(pugi::xml_node aParent)
{
    size_t count = 0;
    for (pugi::xml_node child = aParent.first_child(); child; child = child.next_sibling())
        ++count;
    size_t size = 16;   // at most half full, so that a search ends soon at a free slot
    while (size < 2 * count)
        size *= 2;
    if (size > kInlineSlots) {
        fHeap.resize(size);
        fSlots = fHeap.data();
    } else {
        std::fill_n(fInline.begin(), size, tSlot{});
        fSlots = fInline.data();
    }
    fMask = size - 1;

    for (pugi::xml_node child = aParent.first_child(); child; child = child.next_sibling()) {
        const char* name = child.name();
        if (!*name)
            continue;   // texts have no name
        const uint32_t hash = tkChildName::HashOf(name);
        for (size_t i = hash & fMask;; i = (i + 1) & fMask) {
            tSlot& slot = fSlots[i];
            if (!slot.Node) {
                slot = {hash, child.internal_object()};
                break;
            }
            if (slot.Hash == hash && std::strcmp(pugi::xml_node(slot.Node).name(), name) == 0)
                break;   // a later child of a name already seen
        }
    }
}

pugi::xml_node tkReceiptChildren::Node(tkChildName aName) const
{
    for (size_t i = aName.Hash() & fMask;; i = (i + 1) & fMask) {
        const tSlot& slot = fSlots[i];
        if (!slot.Node)
            return {};
        if (slot.Hash == aName.Hash() && std::strcmp(pugi::xml_node(slot.Node).name(), aName.Name()) == 0)
            return pugi::xml_node(slot.Node);
    }
}
