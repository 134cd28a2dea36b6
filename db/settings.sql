-- Rows every installation has: the settings row, the notification processes, the wording of
-- the named constraints for the buyer.
INSERT INTO korva.config_korva (id, plano_contas_unificado, utiliza_aprovacao_ordem_compra, compra_grade)
VALUES (1, 0, 0, 0);

-- the payment forms, which every company shares: only users whose rights on this program allow it
-- may change them (korva-admin rights NAME 1508)
INSERT INTO korva.programa (programa, descricao) VALUES (1508, 'Formas de pagamento');

INSERT INTO korva.processo_notificacao (id_processo_notificacao, descricao, remetente_default)
VALUES (1, 'Financeiro', NULL);

INSERT INTO korva.processo_notificacao (id_processo_notificacao, descricao, remetente_default)
VALUES (2, 'Compras - Follow-up', NULL);

INSERT INTO korva.mensagem_erro (restricao, mensagem)
VALUES ('ck_rateio_percentual', 'O percentual de cada linha da tabela de rateio deve ser maior que zero e no máximo 100.');

INSERT INTO korva.mensagem_erro (restricao, mensagem)
VALUES ('ck_oc_situacao_redespacho', 'Situação de redespacho inválida: use Aguardando, Conferência Física, Aceito, Recusado ou Concluído.');

INSERT INTO korva.mensagem_erro (restricao, mensagem)
VALUES ('ck_oc_tipo_frete', 'Tipo de frete inválido: use CIF, FOB, A Retirar ou CIF/FOB.');

INSERT INTO korva.mensagem_erro (restricao, mensagem)
VALUES ('ck_item_tipo_aplicacao', 'Tipo de aplicação inválido: use Estoque ou Aplicação Direta.');

INSERT INTO korva.mensagem_erro (restricao, mensagem)
VALUES ('ck_forma_pagamento_tipo', 'Tipo de forma de pagamento inválido: use À Vista ou A Prazo.');

INSERT INTO korva.mensagem_erro (restricao, mensagem)
VALUES ('ck_nota_entrada_situacao', 'Situação de nota de entrada inválida.');

INSERT INTO korva.mensagem_erro (restricao, mensagem)
VALUES ('ck_ccp_operacao', 'Operação de estoque inválida: use E (entrada) ou S (saída).');
