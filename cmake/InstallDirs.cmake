# Install folders (GNUInstallDirs), set before any subproject includes
# GNUInstallDirs with its own defaults. The plug-in's documentation goes to
# the folder named after its Debian package; the plug-in folders are settings
# of their own because hosts look in lib/vst and lib/lv2, never in a
# multiarch lib folder.
if(NOT CMAKE_INSTALL_DOCDIR)
  set(CMAKE_INSTALL_DOCDIR "share/doc/veltra-lumora-vst" CACHE PATH
      "Documentation of the plug-in (DATAROOTDIR/doc/veltra-lumora-vst)" FORCE)
endif()
include(GNUInstallDirs)
set(VELTRA_INSTALL_VSTDIR "lib/vst" CACHE PATH "Folder of VST 2.4 plug-ins, relative to the prefix")
# LV2 hosts look for bundles in lib/lv2 under the usual prefixes (LV2's default
# search path), never in a multiarch lib folder either.
set(VELTRA_INSTALL_LV2DIR "lib/lv2" CACHE PATH "Folder of LV2 bundles, relative to the prefix")
