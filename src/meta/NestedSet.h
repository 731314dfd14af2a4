// Reading the trees stored as nested sets (column, control, filter and
// formula trees): rows come in left-bound order, the first is the root, and
// every further row is attached where its bounds say.
#pragma once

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
