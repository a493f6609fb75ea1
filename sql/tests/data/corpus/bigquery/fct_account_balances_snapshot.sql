with balances_now as (
    select account_id, balance, updated_at
    from `acme-prod.ledger.account_balances`
),
balances_last_week as (
    select account_id, balance
    from `acme-prod.ledger.account_balances`
        for system_time as of timestamp_sub(current_timestamp(), interval 7 day)
)

select
    n.account_id,
    n.balance as current_balance,
    w.balance as balance_7d_ago,
    n.balance - ifnull(w.balance, 0) as change_7d,
    n.updated_at
from balances_now n
left join balances_last_week w using (account_id)
