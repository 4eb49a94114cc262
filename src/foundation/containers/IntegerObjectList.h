#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace albumen {

// (integer key, object) pairs sortable by key. The list owns the pairs, never the objects.
template <class T>
class TIntegerObjectList {
public:
    struct Pair {
        int Key = 0;
        T* Obj = nullptr;
    };
    using CompareFunction = std::function<int(const Pair&, const Pair&)>;

    int Add(int key, T* object)
    {
        m_pairs.push_back({key, object});
        return int(m_pairs.size()) - 1;
    }
    const Pair& GetItem(int index) const
    {
        if (index < 0 || index >= GetCount())
            throw std::out_of_range(("TZTIntegerList out of bounds: " + std::to_string(index)));
        return m_pairs[size_t(index)];
    }
    int GetCount() const { return int(m_pairs.size()); }
    // Ascending by key without a function; equal keys keep their order.
    void Sort(const CompareFunction& compare = {})
    {
        if (compare)
            std::stable_sort(m_pairs.begin(), m_pairs.end(),
                [&](const Pair& a, const Pair& b) { return compare(a, b) < 0; });
        else
            std::stable_sort(m_pairs.begin(), m_pairs.end(),
                [](const Pair& a, const Pair& b) { return a.Key < b.Key; });
    }
    void CopyObjects(QList<T*>& target) const
    {
        target.clear();
        for (const Pair& p : m_pairs)
            target.append(p.Obj);
    }
    void Clear() { m_pairs.clear(); }

private:
    std::vector<Pair> m_pairs;
};

} // namespace albumen
