// Reading the trees stored as nested sets (column, control, filter and
// formula trees): rows come in left-bound order, the first is the root, and
// every further row is attached where its bounds say.
#pragma once

#include <memory>

// Where a node with bounds ALft, ARgt belongs, searched depth first from
// ANode: ANode itself when the node is its first child (ALft = Lft + 1) or,
// with ALastByRgt, its last child (ARgt = Rgt - 1); ANode again when the node
// follows one of its children as the next sibling (ALft = child's Rgt + 1);
// otherwise the children are searched in order and the first hit wins. Nil
// when the node fits nowhere (the tree's structure is broken).
template <typename TNode>
TNode* NestedSetParent(TNode* ANode, int ALft, int ARgt, bool ALastByRgt = false)
{
    if (ALft == ANode->Lft + 1 || (ALastByRgt && ARgt == ANode->Rgt - 1)) return ANode;
    for (const auto& child : *ANode) {
        if (ALft == child->Rgt + 1) return ANode;
        if (TNode* p = NestedSetParent<TNode>(child.get(), ALft, ARgt, ALastByRgt)) return p;
    }
    return nullptr;
}

// Whether a node with bounds ALft, ARgt lies strictly inside AParent and after
// its children so far: bounds in order, nothing overlapped or inverted.
template <typename TNode>
bool NestedSetFits(const TNode* AParent, int ALft, int ARgt)
{
    if (ALft >= ARgt || ALft <= AParent->Lft || ARgt >= AParent->Rgt) return false;
    const TNode* last = nullptr;
    for (const auto& child : *AParent) last = child.get();
    return !last || ALft > last->Rgt;
}

// Attaches ANode (read in left-bound order) to the tree: as the root when
// there is none, else below the parent its bounds name. False, leaving the
// tree and ANode as they were, when the bounds fit nowhere or overlap,
// invert or leave the parent.
template <typename TNode>
bool NestedSetAdd(std::unique_ptr<TNode>& ARoot, std::unique_ptr<TNode>& ANode, bool ALastByRgt = false)
{
    if (!ARoot) {
        if (ANode->Lft >= ANode->Rgt) return false;
        ARoot = std::move(ANode);
        return true;
    }
    TNode* parent = NestedSetParent(ARoot.get(), ANode->Lft, ANode->Rgt, ALastByRgt);
    if (!parent || !NestedSetFits(parent, ANode->Lft, ANode->Rgt)) return false;
    parent->Add(std::move(ANode));
    return true;
}
