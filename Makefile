# Newcomer commands: `make demo` runs the export on the sample registry, `make test` runs the tests.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_FLAGS ?=

.PHONY: deps configure build test demo demo-test-folders demo-test demo-test-screenshot registryadmin-demo \
	demo-register docregister-folder docregister-demo docregister-screenshot package clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure

# The demo registry and its audit file live in a folder of their own, where the export finds its
# auditexport.ini.
DEMO_DIR = $(abspath $(BUILD_DIR))/demo

BIN = $(abspath $(BUILD_DIR))
DEMO_FILE = SAFT-PT_001_20240101_20241231.xml

# The export is checked by saftcheck, with the sample's public key when the sample has one; the summary
# line of its report ends the demo, and its exit code is the demo's.
demo: configure
	@cmake --build $(BUILD_DIR) --target auditexport saftcheck make-sample-registry
	@mkdir -p $(DEMO_DIR)
	@cd $(DEMO_DIR) && { test -f sample-registry.db || $(BIN)/tools/sampleregistry/make-sample-registry; }
	@cd $(DEMO_DIR) && $(BIN)/apps/auditexport/auditexport /BATCH /STORE=001 /YEAR=2024
	@cd $(DEMO_DIR) && { $(BIN)/apps/saftcheck/saftcheck --saft $(DEMO_FILE) --output saftcheck-report.txt \
	  $$(test -f _PTPublicKey.pem && echo --publicKey _PTPublicKey.pem); status=$$?; \
	  head -n 1 saftcheck-report.txt; exit $$status; }

# Test mode in the folders it expects: run in test/a/b, it writes test/Output/SAFT-PT_Test.xml and shows
# saftcheck's report of it.
DEMO_TEST_DIR = $(DEMO_DIR)/test

demo-test-folders: demo
	@mkdir -p $(DEMO_TEST_DIR)/a/b $(DEMO_TEST_DIR)/Output
	@printf '[auditexport]\r\nDataSource=sqlite\r\nDBName=%s\r\n' $(DEMO_DIR)/sample-registry.db > $(DEMO_TEST_DIR)/a/b/auditexport.ini
	@rm -f $(DEMO_TEST_DIR)/Output/_PTPublicKey.pem
	@if test -f $(DEMO_DIR)/_PTPublicKey.pem; then cp $(DEMO_DIR)/_PTPublicKey.pem $(DEMO_TEST_DIR)/Output/; fi

demo-test: demo-test-folders
	@cd $(DEMO_TEST_DIR)/a/b && $(BIN)/apps/auditexport/auditexport /TEST

# The picture of test mode in docs/, taken on a virtual display.
demo-test-screenshot: demo-test-folders
	@cmake --build $(BUILD_DIR) --target testmode-screenshot
	@cd $(DEMO_TEST_DIR)/a/b && xvfb-run -a -s "-screen 0 1280x720x24" \
	  $(BIN)/apps/auditexport/testmode-screenshot 2024 $(CURDIR)/docs/auditexport-test-mode.png

# The setup window on the demo registry; the registry is made first when it is missing.
registryadmin-demo: configure
	@cmake --build $(BUILD_DIR) --target registryadmin make-sample-registry
	@mkdir -p $(DEMO_DIR)
	@cd $(DEMO_DIR) && { test -f sample-registry.db || $(abspath $(BUILD_DIR))/tools/sampleregistry/make-sample-registry; }
	@cd $(DEMO_DIR) && $(abspath $(BUILD_DIR))/apps/registryadmin/registryadmin /DS=sqlite /DB=sample-registry.db

# The registration road on one machine, in a fresh folder: a sample registry and a sample back office
# whose documents wait for registration, two of them faulty; docregister hands every waiting document to
# the reference driver, which it loads from its drivers folder (where the build puts it) and which
# registers it into the registry. docregister runs twice, as a nightly run would over documents the back
# office still lists: the second pass registers nothing twice. Each ends with "<n> registered, <n> already
# registered, <n> refused" and exits 1, as the driver must refuse the faulty two. Then the store's year is
# exported and checked by saftcheck, as in the demo above.
DEMO_REGISTER_DIR = $(BIN)/demo-register

demo-register: configure
	@cmake --build $(BUILD_DIR) --target docregister auditexport saftcheck make-sample-registry \
	  make-sample-backoffice RefFiscalDriver
	@rm -rf $(DEMO_REGISTER_DIR) && mkdir -p $(DEMO_REGISTER_DIR)
	@cd $(DEMO_REGISTER_DIR) && $(BIN)/tools/sampleregistry/make-sample-registry --count 200 >/dev/null
	@cd $(DEMO_REGISTER_DIR) && $(BIN)/tools/samplebackoffice/make-sample-backoffice --faulty 2 \
	  --registry $(DEMO_REGISTER_DIR)/sample-registry.db --ini-dir $(DEMO_REGISTER_DIR) >/dev/null
	@cd $(DEMO_REGISTER_DIR) && for pass in first second; do SAFT_WINDOWS_DIR=$(DEMO_REGISTER_DIR) \
	  QT_QPA_PLATFORM=offscreen $(BIN)/apps/docregister/docregister /BATCH /ALL; status=$$?; \
	  if [ $$status -ne 1 ]; then echo "docregister exited with $$status in its $$pass pass; the faulty documents" \
	  "must be refused" >&2; exit 1; fi; done
	@cd $(DEMO_REGISTER_DIR) && $(BIN)/apps/auditexport/auditexport /BATCH /STORE=001 /YEAR=2024
	@cd $(DEMO_REGISTER_DIR) && { $(BIN)/apps/saftcheck/saftcheck --saft $(DEMO_FILE) --output saftcheck-report.txt \
	  --publicKey _PTPublicKey.pem; status=$$?; head -n 1 saftcheck-report.txt; exit $$status; }

# docregister in a folder of its own: the sample back office (with two documents a driver refuses) and its
# mer.ini, which the program finds there through SAFT_WINDOWS_DIR; the reference driver, loaded from the
# program's drivers folder, registers into the demo registry. The back office and the registry are made
# when missing.
DOCREGISTER_DIR = $(DEMO_DIR)/docregister

docregister-folder: configure
	@cmake --build $(BUILD_DIR) --target docregister make-sample-backoffice make-sample-registry RefFiscalDriver
	@mkdir -p $(DOCREGISTER_DIR)
	@cd $(DEMO_DIR) && { test -f sample-registry.db || $(BIN)/tools/sampleregistry/make-sample-registry; }
	@cd $(DOCREGISTER_DIR) && { test -f sample-backoffice.db || $(BIN)/tools/samplebackoffice/make-sample-backoffice \
	  --registry $(DEMO_DIR)/sample-registry.db --faulty 2 --ini-dir $(DOCREGISTER_DIR); }

# The document selection window on the sample back office.
docregister-demo: docregister-folder
	@cd $(DOCREGISTER_DIR) && SAFT_WINDOWS_DIR=$(DOCREGISTER_DIR) $(BIN)/apps/docregister/docregister

# The picture of the window in docs/, taken on a virtual display.
docregister-screenshot: docregister-folder
	@cmake --build $(BUILD_DIR) --target docregister-screenshot
	@cd $(DOCREGISTER_DIR) && SAFT_WINDOWS_DIR=$(DOCREGISTER_DIR) LANG=pt_PT.UTF-8 xvfb-run -a -s "-screen 0 1280x720x24" \
	  $(BIN)/tools/screenshots/docregister-screenshot $(CURDIR)/docs/docregister-window.png

# The Debian package of the programs, built without the tests: $(BUILD_DIR)/saftpt_<version>_<arch>.deb,
# installed with apt install ./$(BUILD_DIR)/saftpt_<version>_<arch>.deb.
package: configure
	@cmake --build $(BUILD_DIR) --target package-contents
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR)
