/*
 * Passes the segmentation commands' reads and writes straight to the window's widgets, converting
 * between QString and std::string and keeping no copy of any value, so each call sees the current
 * state of the control.
 */
#include "window/form_controls.h"


FormControls::FormControls(const WindowControls& window) : window_(window) {}

std::string FormControls::text(segmentation::Field field) const {
  return window_.fields[static_cast<std::size_t>(field)]->Text().toStdString();
}

void FormControls::setText(segmentation::Field field, const std::string& text) {
  window_.fields[static_cast<std::size_t>(field)]->SetText(QString::fromStdString(text));
}

std::string FormControls::cellText(int row, int column) const {
  // Rows and columns count from 1; at() throws std::out_of_range for 0 or 10.
  return window_.grid.at(row - 1).at(column - 1)->Text().toStdString();
}

void FormControls::setCellText(int row, int column, const std::string& text) {
  window_.grid.at(row - 1).at(column - 1)->SetText(QString::fromStdString(text));
}

std::int32_t FormControls::armedFlag() const { return window_.armedFlag->Tag; }
void FormControls::setArmedFlag(std::int32_t flag) { window_.armedFlag->Tag = flag; }
std::int32_t FormControls::objectColour() const { return window_.objectColour->Tag; }
void FormControls::setObjectColour(std::int32_t colour) { window_.objectColour->Tag = colour; }

// Commands get the source picture read-only and may write to the work picture.
foundation::ConstSurface FormControls::sourcePixels() { return window_.source->Canvas().ConstSurface(); }
foundation::Surface FormControls::workPixels() { return window_.work->Canvas().Surface(); }

