#pragma once
// The settings pane of a filter: its enabled box, one triple slider, value label and knob
// mapping box per parameter, and the filter's own controls (presets, modes, oscillator,
// "Use BPM", hold, the equaliser's response curve). One pane drives its filter and every
// copy connected to it; its controls reach each filter through that filter's slots, in the
// filter's own thread, and the pane itself only ever touches widgets on the GUI thread.
//
// The forms follow the filters' descriptions: object names "bitcrush_settings_pane",
// "agc_settings_pane", "reverb_settings_pane", "delay_settings_pane",
// "chorusflanger_settings_pane", "resonancelp_settings_pane", "phaser_settings_pane",
// "parameq_settings_pane", "dynamics_settings_pane", with the widget names
// `_paramNHorizontalSlider`, `_paramNValueLabel`, `_paramNUIDComboBox`, ... of each.

#include "audio/effects/FilterPane.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

class FloatTripleSlider;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;

namespace dj::audio {

class EqualizerGraphWidget;
class ZPFilterBase;
struct FilterPaneLayout;

class FilterSettingsPane : public QObject, public FilterPane {
    Q_OBJECT
public:
    // The pane of a filter of a kind that has one, built under `parent`; null otherwise.
    static std::shared_ptr<FilterPane> create(ZPFilterBase* filter, QWidget* parent);
    ~FilterSettingsPane() override;

    QWidget* widget() const override;
    QWidget* ensureWidget(QWidget* parent) override;
    void connectFilter(ZPFilterBase* filter) override;
    void refresh() override;

    // The filters the pane drives (its own first), those still alive.
    QList<ZPFilterBase*> filters() const;

private:
    FilterSettingsPane(ZPFilterBase* filter, const FilterPaneLayout* layout);
    void build(QWidget* parent);
    void connectControls(ZPFilterBase* filter);
    void connectPaneSide();
    void showRatio();
    void redrawGraph();
    // The graph is polled only while the pane is on screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

    const FilterPaneLayout* m_layout;
    QPointer<ZPFilterBase> m_source;
    mutable QMutex m_lock; // guards m_filters and the widget pointers against connectFilter
    QList<QPointer<ZPFilterBase>> m_filters;

    QPointer<QWidget> m_widget;
    QGroupBox* m_enabled = nullptr;
    QVector<FloatTripleSlider*> m_sliders;
    QVector<QLabel*> m_labels;
    QVector<QComboBox*> m_mappings;
    QComboBox* m_preset = nullptr;
    QComboBox* m_eqType = nullptr;
    QComboBox* m_mode = nullptr;
    QComboBox* m_lfoType = nullptr;
    QComboBox* m_phase = nullptr;
    QComboBox* m_hold = nullptr;
    QCheckBox* m_noise = nullptr;
    QCheckBox* m_useBpm = nullptr;
    QCheckBox* m_channelLink = nullptr;
    QCheckBox* m_overflow = nullptr;
    QPushButton* m_reset = nullptr;
    EqualizerGraphWidget* m_graph = nullptr;
    QTimer* m_graphTimer = nullptr;
};

// Installs the pane factory for every filter kind (the program does it at start-up).
void registerFilterPanes();

} // namespace dj::audio
