#pragma once
// A doubly linked list whose nodes outlive their removal: a removed node keeps its value but
// loses its links (its successor reads as absent), so a walk that holds the current node
// stops there, and a walk that holds the list goes on over it after the list has been
// replaced. This is what the listener lists' live walks rely on.
#include <cstddef>
#include <memory>
#include <utility>

namespace Framework {

template <class T>
class LinkedList {
public:
    struct Node {
        T value;
        std::shared_ptr<Node> next;
        Node* prev = nullptr;
        const LinkedList* list = nullptr;
    };
    using NodePtr = std::shared_ptr<Node>;

    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;
    ~LinkedList() {
        // Unlinked one by one (no deep recursion of node destructors).
        while (first_) {
            NodePtr n = std::move(first_);
            first_ = std::move(n->next);
            n->prev = nullptr;
            n->list = nullptr;
        }
    }

    const NodePtr& First() const { return first_; }
    std::size_t Count() const { return count_; }

    NodePtr AddLast(T value) {
        auto n = std::make_shared<Node>();
        n->value = std::move(value);
        n->list = this;
        n->prev = last_;
        if (last_) last_->next = n;
        else first_ = n;
        last_ = n.get();
        ++count_;
        return n;
    }

    // Unlinks n (a node of this list); n's successor reads as absent from then on.
    void Remove(const NodePtr& n) {
        if (!n || n->list != this) return;
        NodePtr keep = n;
        Node* prev = n->prev;
        NodePtr next = n->next;
        if (next) next->prev = prev;
        else last_ = prev;
        if (prev) prev->next = std::move(next);
        else first_ = std::move(next);
        keep->next.reset();
        keep->prev = nullptr;
        keep->list = nullptr;
        --count_;
    }

    // The first node whose value satisfies pred, in list order.
    template <class Pred>
    NodePtr FindFirst(Pred pred) const {
        for (Node* n = first_.get(); n; n = n->next.get())
            if (pred(n->value)) return n->prev ? n->prev->next : first_;
        return nullptr;
    }

private:
    NodePtr first_;
    Node* last_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace Framework
