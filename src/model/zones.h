#pragma once
// Small zone models: the jog zone ("scratch"), the drop zone ("dropzone"), the
// window-drag zone ("grabzone") and the logo ("logo").

#include "model/control.h"

namespace dj::model {

class scratch : public control {
public:
    int chann = 0;
    QPoint mask{-1, -1};          // mask graphic of the element's size
    QRect mask_rect{0, 0, 0, 0};  // in the zone's own coordinates
    bool elliptic = false;

    scratch();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new scratch(*this)); }

protected:
    scratch(const scratch&) = default;
};

class dropzone : public control {
public:
    int chann = 0;  // the deck a dropped track is loaded into
    int id = 0;

    dropzone();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new dropzone(*this)); }

protected:
    dropzone(const dropzone&) = default;
};

class grabzone : public control {
public:
    grabzone();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new grabzone(*this)); }

protected:
    grabzone(const grabzone&) = default;
};

class logo : public control {
public:
    QPoint graph_pos{-1, -1};  // picture of the element's size in the texture

    logo();
    void load(const QDomElement& element) override;
    QDomElement save(QDomDocument& doc) const override;
    QList<editor::ed_control_atribute> get_all_atributes() const override;
    void set_atribute(const QString& name, const QVariant& value) override;
    control* copy() const override { return owned_copy(new logo(*this)); }

protected:
    logo(const logo&) = default;
};

} // namespace dj::model
