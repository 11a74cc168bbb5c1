#pragma once
// A list with value semantics whose copies share one buffer until one of them is changed
// (copy on write). The timer state is copied four times a second; its running order and report can
// hold hundreds of entries, and sharing them makes that copy cost two reference counts.
// Reading goes through const access only; every change goes through edit(), which first makes the
// buffer this value's own. Not for sharing one value between threads without a lock.

#include <initializer_list>
#include <memory>
#include <vector>

namespace velmora {

template <class T>
class SharedList {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedList() = default;
    SharedList(std::initializer_list<T> items)
        : m_items(std::make_shared<std::vector<T>>(items)) {}
    SharedList(std::vector<T> items) // NOLINT: a list is made from a vector implicitly
        : m_items(std::make_shared<std::vector<T>>(std::move(items))) {}

    const std::vector<T>& items() const { return m_items ? *m_items : none(); }
    std::size_t size() const { return m_items ? m_items->size() : 0; }
    bool empty() const { return size() == 0; }
    const T& operator[](std::size_t i) const { return (*m_items)[i]; }
    const T& front() const { return m_items->front(); }
    const T& back() const { return m_items->back(); }
    const_iterator begin() const { return items().begin(); }
    const_iterator end() const { return items().end(); }

    // The list to change, no longer shared with any copy.
    std::vector<T>& edit() {
        if (!m_items)
            m_items = std::make_shared<std::vector<T>>();
        else if (m_items.use_count() > 1)
            m_items = std::make_shared<std::vector<T>>(*m_items);
        return *m_items;
    }
    void push_back(T item) { edit().push_back(std::move(item)); }
    void clear() { m_items.reset(); }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.m_items == b.m_items || a.items() == b.items();
    }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> nothing;
        return nothing;
    }
    std::shared_ptr<std::vector<T>> m_items;
};

} // namespace velmora
