#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "RuntimeError.h"

namespace runtime {

// A control array of the windowing toolkit: controls that share one name and are told apart by an index. The
// members carry the name as their object name and the index in the property "Index".
class ControlArrayBase {
 public:
  QWidget* Member(int index) const {
    auto it = members_.find(index);
    if (it == members_.end()) {
      throw RuntimeError(errors::kControlArrayElementMissing,
                         QStringLiteral("Control array element '%1' doesn't exist").arg(index));
    }
    return it->second;
  }
  bool Has(int index) const { return members_.count(index) != 0; }
  int LBound() const { return members_.empty() ? 0 : members_.begin()->first; }
  int UBound() const { return members_.empty() ? -1 : members_.rbegin()->first; }
  int Count() const { return static_cast<int>(members_.size()); }
  std::vector<int> Indexes() const {
    std::vector<int> result;
    for (const auto& [index, widget] : members_) result.push_back(index);
    return result;
  }

 protected:
  void addMember(const QString& name, int index, QWidget* widget) {
    widget->setObjectName(name);
    widget->setProperty("Index", index);
    members_[index] = widget;
  }

 private:
  std::map<int, QWidget*> members_;
};

template <class Control>
class ControlArray : public ControlArrayBase {
 public:
  explicit ControlArray(QString name) : name_(std::move(name)) {}
  const QString& Name() const { return name_; }

  Control& operator()(int index) const { return *static_cast<Control*>(Member(index)); }
  void Add(int index, Control* control) { addMember(name_, index, control); }

 private:
  QString name_;
};

}  // namespace runtime
